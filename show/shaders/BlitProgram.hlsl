// The final copy into the back buffer: the full-screen quad shrunk about the centre to the
// letterbox rectangle, the whole texture mapped onto it; fBlend is the output alpha.

cbuffer constants : register(b0)
{
    float2 v2Sizes;
    float fBlend;
};

Texture2D texInput;
SamplerState smp;

struct VS_INPUT
{
    float3 Pos : POSITION0;
};

struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float2 TexCoord : TEXCOORD0;
};

PS_INPUT vs_main(VS_INPUT input)
{
    PS_INPUT output;
    output.Pos = float4(input.Pos.xy * v2Sizes, input.Pos.z, 1.0);
    output.TexCoord = input.Pos.xy / 2.0 + 0.5;
    output.TexCoord.y = 1.0 - output.TexCoord.y;
    return output;
}

float4 ps_main(PS_INPUT input) : SV_TARGET
{
    return saturate(float4(texInput.Sample(smp, input.TexCoord).rgb, fBlend));
}
