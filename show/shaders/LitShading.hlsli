// What the lit scene's programs share: their constants and resources, the vertex stage of its
// meshes, the cone-traced reflections and the shading of a surface point. LitProgram shades as it
// rasterises; LitSurfaceProgram writes each visible point's surface, and LitShadeProgram shades
// those points once each. The same code gives both ways the same bytes.

cbuffer constants : register(b0)
{
    float4x4 matWorld : WORLD;
    float4x4 matView : VIEW;
    float4x4 matProjection : PROJECTION;
    float3 v3CameraPosition;
    float3 v3LightPosition;
    float3 v3LightAttenuation;
    float4 v4FogColor;
    float2 v2FogDistance;
    float3 v3VoxelMin;
    float3 v3VoxelMax;
    float3 v3VoxelResolution;
    float fStepCount;
    float fStepSize;
    float fStepSizeIncrease;
    float fRoughness;
    float fMaxMip;
    float fReflectionStrength;
    float3 v3VoxelSampleOffset;
};

Texture2D texNormalMap;
Texture3D texVoxel;
SamplerState smpWrap;
SamplerState smpClamp;

// Directions of the reflection cones, as rotation angles scaled by the roughness. A Poisson-disc
// set; only the first eight are traced.
static const float2 kConeDisc[32] = {
    float2(0.7397233, 0.1963606), float2(0.765049, -0.298278),
    float2(-0.3758405, 0.3607154), float2(-0.3230772, -0.1070815),
    float2(0.9631703, 0.0597415), float2(-0.02451896, 0.8124223),
    float2(0.3058292, -0.1531571), float2(-0.1182792, -0.2795437),
    float2(0.2817874, -0.9309564), float2(-0.6458310, -0.7368296),
    float2(-0.9712501, 0.0415657), float2(0.5532670, 0.7769874),
    float2(0.2125732, 0.3483838), float2(-0.2075835, -0.9414278),
    float2(-0.8217333, 0.5217748), float2(-0.5048297, 0.8379205),
    float2(-0.7152964, -0.3196840), float2(0.6701508, -0.7120743),
    float2(0.2180128, -0.5454733), float2(-0.3154231, -0.5765553),
    float2(-0.6164917, 0.0992792), float2(-0.0108760, 0.0692025),
    float2(0.7954671, 0.5423129), float2(-0.0788914, 0.5006432),
    float2(0.2574884, 0.6668476), float2(0.5119553, 0.4190537),
    float2(0.4239596, 0.1260372), float2(0.5102744, -0.4481820),
    float2(-0.0356351, -0.7036975), float2(-0.3149070, 0.6389480),
    float2(0.2246408, 0.9513414), float2(0.6434675, -0.0586963),
};
static const int kConeCount = 8;

struct VS_INPUT
{
    float3 Pos : POSITION0;
    float3 Normal : NORMAL0;
    float2 TexCoord : TEXCOORD0;
    float4 ColorDiffuse : COLOR0;
    float4 ColorEmissive : COLOR1;
};

struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float3 Normal : TEXCOORD0;
    float3 Tangent : TEXCOORD1;
    float3 Binormal : TEXCOORD2;
    float2 TexCoord : TEXCOORD3;
    float3 WorldPos : TEXCOORD4;
    float4 ColorDiffuse : TEXCOORD5;
    float4 ColorEmissive : TEXCOORD6;
};

PS_INPUT litVertex(VS_INPUT input)
{
    PS_INPUT output;
    float4 world = mul(matWorld, float4(input.Pos, 1.0));
    output.Pos = mul(matProjection, mul(matView, world));
    output.WorldPos = world.xyz;
    output.TexCoord = input.TexCoord;
    output.ColorDiffuse = input.ColorDiffuse;
    output.ColorEmissive = input.ColorEmissive;
    // The vertex normal is used as it is, not turned by matWorld. Where it is parallel to y the
    // tangent frame collapses and the normal map has no effect.
    output.Normal = normalize(input.Normal);
    output.Tangent = cross(output.Normal, float3(0.0, 1.0, 0.0));
    output.Binormal = cross(output.Normal, output.Tangent);
    return output;
}

// The normal-mapped normal of a point of a mesh.
float3 surfaceNormal(PS_INPUT input)
{
    float3 bump = texNormalMap.Sample(smpWrap, input.TexCoord).rgb * 2.0 - 1.0;
    return normalize(input.Normal + bump.x * input.Tangent - bump.y * input.Binormal);
}

// Front-to-back accumulation through the volume, from a coarser mip level at every step so that
// the footprint widens like a cone.
float4 coneMarch(float3 start, float3 direction, float maxMip)
{
    float3 boxSize = v3VoxelMax - v3VoxelMin;
    float3 voxelSize = boxSize / v3VoxelResolution;
    // Leave the voxels of the surface itself first.
    float3 position = start + direction * voxelSize * 2.0 * sqrt(2.0);
    float4 accumulated = float4(0.0, 0.0, 0.0, 0.0);
    float stepLength = fStepSize;
    for (float i = 0.0; i < fStepCount; i += 1.0)
    {
        float3 uvw = saturate((position - v3VoxelMin) / boxSize) + v3VoxelSampleOffset;
        float4 voxel = texVoxel.SampleLevel(smpWrap, uvw, i / fStepCount * maxMip);
        accumulated += (1.0 - accumulated.a) * voxel;
        if (accumulated.a >= 1.0)
            return accumulated;
        position += direction * stepLength;
        stepLength *= fStepSizeIncrease;
    }
    return accumulated;
}

float2 rotatePair(float2 pair, float angle)
{
    float s = sin(angle);
    float c = cos(angle);
    return float2(pair.x * c - pair.y * s, pair.x * s + pair.y * c);
}

float4 traceReflection(float3 worldPos, float3 reflected, float roughness, float maxMip)
{
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < kConeCount; ++i)
    {
        float3 direction = reflected;
        direction.xy = rotatePair(direction.xy, kConeDisc[i].x * roughness);
        direction.yz = rotatePair(direction.yz, kConeDisc[i].y * roughness);
        sum += coneMarch(worldPos, direction, maxMip);
    }
    return sum / kConeCount;
}

// The lit colour of one visible surface point: `normal` is the normal-mapped normal, `material`
// holds the roughness, the highest mip level and the reflection strength of what was drawn there.
float4 shadeSurface(float3 worldPos, float3 normal, float3 colorDiffuse, float4 colorEmissive,
                    float3 material)
{
    float camDistance = length(v3CameraPosition - worldPos);
    float3 toPixel = worldPos - v3LightPosition;
    float lightDistance = length(toPixel);
    float attenuation = 1.0 / (v3LightAttenuation.x + v3LightAttenuation.y * lightDistance +
                               v3LightAttenuation.z * lightDistance * lightDistance);
    float diffuse = saturate(dot(normal, -normalize(toPixel)));

    float3 toEye = normalize(v3CameraPosition - worldPos);
    float3 toLight = normalize(v3LightPosition - worldPos);
    float3 halfVector = normalize(toEye + toLight);
    float specular = pow(saturate(dot(normal, halfVector)), 32.0);

    float3 reflected = normalize(reflect(normalize(worldPos - v3CameraPosition), normal));
    float4 reflection = traceReflection(worldPos, reflected, material.x, material.y);

    float3 colour = diffuse * attenuation * colorDiffuse.rgb + diffuse * attenuation * specular +
                    reflection.rgb * material.z;
    colour = lerp(colour, colorEmissive.rgb, colorEmissive.a);
    float fog = pow(saturate(camDistance / v2FogDistance.x), v2FogDistance.y) * v4FogColor.a;
    colour = lerp(colour, v4FogColor.rgb, fog);
    return float4(colour, 1.0);
}
