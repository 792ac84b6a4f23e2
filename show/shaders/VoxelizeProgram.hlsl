// Voxelisation of a mesh: each triangle is rasterised along the axis it faces most, and every
// fragment writes its emissive colour, opaque, into the voxel it falls in. Geometry without glow
// becomes opaque black and blocks reflection rays.

cbuffer constants : register(b0)
{
    float4x4 matProjection : PROJECTION;
    float4x4 matWorld : WORLD;
    float3 v3VoxelResolution;
};

RWTexture3D<float4> gOutputBuffer;

struct VS_INPUT
{
    float3 Pos : POSITION0;
    float3 Normal : NORMAL0;
    float2 TexCoord : TEXCOORD0;
    float3 ColorDiffuse : COLOR0;
    float4 ColorEmissive : COLOR1;
};

struct GS_VERTEX
{
    float4 Pos : SV_POSITION;
    float3 ClipSpace : TEXCOORD0;  // position in the volume, 0 to 1 on each axis
    float2 TexCoord : TEXCOORD1;
    float4 ColorEmissive : TEXCOORD2;
};

GS_VERTEX vs_main(VS_INPUT input)
{
    GS_VERTEX output;
    float4 clip = mul(matProjection, mul(matWorld, float4(input.Pos, 1.0)));
    output.Pos = clip;
    output.ClipSpace = float3(clip.xy / 2.0 + 0.5, clip.z);
    output.TexCoord = input.TexCoord;
    output.ColorEmissive = input.ColorEmissive;
    return output;
}

// Projects the triangle along its dominant axis, so that it covers as many samples as it has
// voxels. Clip-space z (0 to 1) and x and y (-1 to 1) trade places, so each is rescaled to the
// range of the place it takes: the volume's depth then spans the whole viewport, as its width
// and height do, and depth clipping never drops half of the volume. The rasterised position
// decides only coverage; ClipSpace carries the voxel address.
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

// A fragment outside the volume writes nothing.
void ps_main(GS_VERTEX input)
{
    uint3 size;
    gOutputBuffer.GetDimensions(size.x, size.y, size.z);
    float3 voxel = input.ClipSpace * float3(size);
    if (any(voxel < 0.0) || any(voxel >= float3(size)))
        return;
    gOutputBuffer[uint3(voxel)] = float4(input.ColorEmissive.xyz, 1.0);
}
