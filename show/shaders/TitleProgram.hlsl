// The title line: the 8:1 title texture centred on the screen, its proportions kept for the
// target's aspect ratio, fScale of it across the width, faded by fFade. The texture's rows are
// stored bottom-up, so v is not flipped here.

cbuffer constants : register(b0)
{
    float2 v2Sizes;
    float fFade;
    float2 v2Aspect;  // (target aspect ratio, aspect ratio of the title texture)
    float fScale;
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
    output.Pos = float4(input.Pos, 1.0);
    output.TexCoord = input.Pos.xy / 2.0 + 0.5;
    return output;
}

float4 ps_main(PS_INPUT input) : SV_TARGET
{
    float2 uv = input.TexCoord - 0.5;
    uv.y = uv.y / (v2Aspect.x / v2Aspect.y);
    uv = uv * fScale;
    float3 colour = texInput.Sample(smp, uv + 0.5).rgb;
    return saturate(float4(colour * fFade, 1.0));
}
