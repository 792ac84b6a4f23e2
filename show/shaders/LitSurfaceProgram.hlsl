// The first half of the lit scene drawn once per pixel: the meshes as LitProgram draws them, each
// fragment writing what shading it needs instead of its colour. The depth test keeps the nearest
// fragment and the first drawn of equal depths, as LitProgram's own draws do.

#include "LitShading.hlsli"

// Read by LitShadeProgram. Material.w is 1 where a mesh was drawn: only that target is cleared
// to 0 each frame, and the others are read only where it is 1.
struct SURFACE
{
    float4 Position : SV_TARGET0;   // world position
    float4 Normal : SV_TARGET1;     // normal-mapped normal
    float4 Diffuse : SV_TARGET2;    // diffuse colour
    float4 Emissive : SV_TARGET3;   // emissive colour and its weight
    float4 Material : SV_TARGET4;   // roughness, highest mip level, reflection strength, 1
};

PS_INPUT vs_main(VS_INPUT input)
{
    return litVertex(input);
}

SURFACE ps_main(PS_INPUT input)
{
    SURFACE output;
    output.Position = float4(input.WorldPos, 1.0);
    output.Normal = float4(surfaceNormal(input), 0.0);
    output.Diffuse = float4(input.ColorDiffuse.rgb, 1.0);
    output.Emissive = input.ColorEmissive;
    output.Material = float4(fRoughness, fMaxMip, fReflectionStrength, 1.0);
    return output;
}
