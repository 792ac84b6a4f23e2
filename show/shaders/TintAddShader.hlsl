// The glow: a blurred level, tinted, added over the sharp picture. Both inputs are addressed by
// the output's normalised position, so a smaller second input is magnified by the filter.

cbuffer globals
{
    float4 v4Tint;
};

Texture2D<float4> gInput1;
Texture2D<float4> gInput2;
RWTexture2D<float4> gOutputBuffer;
SamplerState smp;

[numthreads(32, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    gOutputBuffer.GetDimensions(width, height);
    float2 uv = float2(id.xy) / float2(max(width, 2u) - 1u, max(height, 2u) - 1u);
    gOutputBuffer[id.xy] =
        gInput1.SampleLevel(smp, uv, 0.0) + gInput2.SampleLevel(smp, uv, 0.0) * v4Tint;
}
