// The lit scene: a normal-mapped surface under one point light with a white half-vector
// highlight, reflections gathered by eight cones traced through the voxel volume, the emissive
// colour mixed over the result and distance fog on top. Every rasterised fragment is shaded.

#include "LitShading.hlsli"

PS_INPUT vs_main(VS_INPUT input)
{
    return litVertex(input);
}

float4 ps_main(PS_INPUT input) : SV_TARGET
{
    return shadeSurface(input.WorldPos, surfaceNormal(input), input.ColorDiffuse.rgb,
                        input.ColorEmissive,
                        float3(fRoughness, fMaxMip, fReflectionStrength));
}
