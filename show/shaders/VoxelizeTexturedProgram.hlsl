// Voxelisation of a textured quad: the picture of the quad enters the volume as opaque voxels of
// its texel colours. The projection along the dominant axis is that of VoxelizeProgram.

cbuffer constants : register(b0)
{
    float4x4 matProjection : PROJECTION;
    float4x4 matWorld : WORLD;
    float3 v3VoxelResolution;
};

Texture2D texInput;
SamplerState smp;
RWTexture3D<float4> gOutputBuffer;

struct VS_INPUT
{
    float3 Pos : POSITION0;
    float2 TexCoord : TEXCOORD0;
};

struct GS_VERTEX
{
    float4 Pos : SV_POSITION;
    float3 ClipSpace : TEXCOORD0;  // position in the volume, 0 to 1 on each axis
    float2 TexCoord : TEXCOORD1;
};

GS_VERTEX vs_main(VS_INPUT input)
{
    GS_VERTEX output;
    float4 clip = mul(matProjection, mul(matWorld, float4(input.Pos, 1.0)));
    output.Pos = clip;
    output.ClipSpace = float3(clip.xy / 2.0 + 0.5, clip.z);
    output.TexCoord = input.TexCoord;
    return output;
}

// The projection along the dominant axis, with the axes rescaled as in VoxelizeProgram.
[maxvertexcount(3)]
void gs_main(triangle GS_VERTEX input[3], inout TriangleStream<GS_VERTEX> stream)
{
    float3 e = abs(cross(input[0].Pos.xyz - input[1].Pos.xyz, input[0].Pos.xyz - input[2].Pos.xyz));
    for (int i = 0; i < 3; ++i)
    {
        GS_VERTEX corner = input[i];
        float4 p = corner.Pos;
        if (e.x > e.y && e.x > e.z)
            corner.Pos = float4(p.z * 2.0 - p.w, p.y, (p.x + p.w) * 0.5, p.w);
        else if (e.y > e.x && e.y > e.z)
            corner.Pos = float4(p.x, p.z * 2.0 - p.w, (p.y + p.w) * 0.5, p.w);
        stream.Append(corner);
    }
}

void ps_main(GS_VERTEX input)
{
    uint3 size;
    gOutputBuffer.GetDimensions(size.x, size.y, size.z);
    float3 voxel = input.ClipSpace * float3(size);
    float3 colour = texInput.Sample(smp, input.TexCoord).xyz;
    if (any(voxel < 0.0) || any(voxel >= float3(size)))
        return;
    gOutputBuffer[uint3(voxel)] = float4(colour, 1.0);
}
