// Clouds ray-marched over the whole screen between two distances along each view ray: five
// octaves of hashed value noise give the density, and the march stops at the first point behind
// the visible surface. The output is white with the accumulated density as alpha.

cbuffer constants : register(b0)
{
    float4x4 matProjection : PROJECTION;
    float4x4 matInvProjection : PROJECTION;
    float4x4 matView : VIEW;
    float4x4 matInvView : VIEW;
    float fCloudStepCount;
    float fCloudScale;
    float fCloudinessThreshold;
    float fCloudEdgeSharpness;
    float2 fCloudPlanes;  // the distances where the march starts and ends
    float fCloudBrightness;
    float fCloudNoisiness;
};

Texture2D texDepth;
SamplerState smp;

struct VS_INPUT
{
    float3 Pos : POSITION0;
};

struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float2 ClipSpace : TEXCOORD0;
    float2 TexCoord : TEXCOORD1;
};

PS_INPUT vs_main(VS_INPUT input)
{
    PS_INPUT output;
    output.Pos = float4(input.Pos, 1.0);
    output.ClipSpace = input.Pos.xy;
    output.TexCoord = input.Pos.xy / 2.0 + 0.5;
    output.TexCoord.y = 1.0 - output.TexCoord.y;
    return output;
}

float4 mod289(float4 x)
{
    return x - floor(x * (1.0 / 289.0)) * 289.0;
}

float4 permute(float4 x)
{
    return mod289((x * 34.0 + 1.0) * x);
}

// Value noise on an integer lattice whose corner values come from a polynomial hash; in [0, 1).
float noise3d(float3 p)
{
    float3 a = floor(p);
    float3 f = p - a;
    f = f * f * (3.0 - 2.0 * f);
    float4 b = a.xxyy + float4(0.0, 1.0, 0.0, 1.0);
    float4 k1 = permute(b.xyxy);
    float4 k2 = permute(k1.xyxy + b.zzww);
    float4 c = k2 + a.zzzz;
    float4 k3 = permute(c);
    float4 k4 = permute(c + 1.0);
    float4 o1 = frac(k3 * (1.0 / 41.0));
    float4 o2 = frac(k4 * (1.0 / 41.0));
    float4 o3 = o2 * f.z + o1 * (1.0 - f.z);
    float2 o4 = o3.yw * f.x + o3.xz * (1.0 - f.x);
    return o4.y * f.y + o4.x * (1.0 - f.y);
}

float cloudDensity(float3 position)
{
    float scale = fCloudScale;
    float sum = 0.0;
    float weight = 0.5;
    for (int octave = 0; octave < 5; ++octave)
    {
        sum += noise3d(position / scale) * weight;
        weight = weight / lerp(4.0, 1.0, fCloudNoisiness);
        scale = scale / 2.0;
    }
    return saturate((sum - fCloudinessThreshold) * fCloudEdgeSharpness);
}

float3 unproject(float2 clipSpace, float depth)
{
    float4 world = mul(matInvView, mul(matInvProjection, float4(clipSpace, depth, 1.0)));
    return world.xyz / world.w;
}

float4 ps_main(PS_INPUT input) : SV_TARGET
{
    float sceneDepth = texDepth.Sample(smp, input.TexCoord).x;
    float3 origin = unproject(input.ClipSpace, 0.0);
    float3 direction = normalize(unproject(input.ClipSpace, 1.0) - origin);

    float stepLength = (fCloudPlanes.y - fCloudPlanes.x) / fCloudStepCount;
    float rayDistance = fCloudPlanes.x;
    float4 result = float4(1.0, 1.0, 1.0, 0.0);
    for (float r = 0.0; r < fCloudStepCount; r += 1.0)
    {
        float3 position = origin + direction * rayDistance;
        float4 projected = mul(matProjection, mul(matView, float4(position, 1.0)));
        if (sceneDepth < saturate(projected.z / projected.w))
            break;
        result.a += cloudDensity(position) / fCloudStepCount * fCloudBrightness;
        rayDistance += stepLength;
    }
    return result;
}
