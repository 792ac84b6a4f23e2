// The in-scene screens: a quad showing the retro picture, dimmed to sit in the scene.

cbuffer constants : register(b0)
{
    float4x4 matWorld : WORLD;
    float4x4 matView : VIEW;
    float4x4 matProjection : PROJECTION;
    float fBrightnessCompensation;
};

Texture2D texInput;
SamplerState smp;

struct VS_INPUT
{
    float3 Pos : POSITION0;
    float2 TexCoord : TEXCOORD0;
};

struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float2 TexCoord : TEXCOORD0;
};

PS_INPUT vs_main(VS_INPUT input)
{
    PS_INPUT output;
    output.Pos = mul(matProjection, mul(matView, mul(matWorld, float4(input.Pos, 1.0))));
    output.TexCoord = input.TexCoord;
    return output;
}

float4 ps_main(PS_INPUT input) : SV_TARGET
{
    return float4(texInput.Sample(smp, input.TexCoord).rgb * fBrightnessCompensation, 1.0);
}
