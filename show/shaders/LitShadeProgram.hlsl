// The second half of the lit scene drawn once per pixel: a full-screen quad that shades each
// pixel LitSurfaceProgram wrote, with the same code and the same values as LitProgram.

#include "LitShading.hlsli"

Texture2D texSurfacePosition;
Texture2D texSurfaceNormal;
Texture2D texSurfaceDiffuse;
Texture2D texSurfaceEmissive;
Texture2D texSurfaceMaterial;

struct QUAD_INPUT
{
    float3 Pos : POSITION0;
};

struct QUAD_PIXEL
{
    float4 Pos : SV_POSITION;
};

QUAD_PIXEL vs_main(QUAD_INPUT input)
{
    QUAD_PIXEL output;
    output.Pos = float4(input.Pos.xy, 0.0, 1.0);
    return output;
}

float4 ps_main(QUAD_PIXEL input) : SV_TARGET
{
    int3 texel = int3(input.Pos.xy, 0);
    float4 material = texSurfaceMaterial.Load(texel);
    // Where no mesh was drawn the target keeps its clear colour.
    if (material.w == 0.0)
        discard;
    return shadeSurface(texSurfacePosition.Load(texel).xyz, texSurfaceNormal.Load(texel).xyz,
                        texSurfaceDiffuse.Load(texel).rgb, texSurfaceEmissive.Load(texel),
                        material.xyz);
}
