// One level of the glow blur: the mean of 32 taps on a Poisson disc of radius fBlurWidth, in
// normalised texture units (the disc is stretched to the target's aspect ratio).

cbuffer globals
{
    float fBlurWidth;
};

Texture2D<float4> gInputBuffer;
RWTexture2D<float4> gOutputBuffer;
SamplerState smp;

// A well-spread set in the unit disc, the first point near the centre.
static const float2 v2PoissonSamples[32] = {
    float2(0.00765049, -0.00298278), float2(0.3703752, -0.5510928),
    float2(0.7397233, 0.1963606), float2(0.9631703, 0.0597415),
    float2(-0.9435556, 0.2640096), float2(-0.6232621, -0.7535142),
    float2(-0.1376559, 0.9635494), float2(0.5113810, 0.8127030),
    float2(-0.0373352, -0.9682777), float2(-0.5634031, -0.1747663),
    float2(-0.3926723, 0.3966617), float2(0.1151909, 0.4974154),
    float2(0.8740599, -0.4402375), float2(-0.1669837, -0.4753028),
    float2(-0.5736838, 0.7912101), float2(0.4219123, -0.1088790),
    float2(-0.8739914, -0.4347155), float2(0.7936215, 0.5579466),
    float2(0.3343258, -0.9130495), float2(0.3870764, 0.2591381),
    float2(-0.9255811, -0.0849961), float2(0.6452761, -0.7358687),
    float2(0.1976970, 0.9494545), float2(0.1480332, -0.2928517),
    float2(-0.3441920, 0.0705203), float2(-0.7898425, 0.5459531),
    float2(-0.3019504, -0.7827618), float2(-0.6573868, 0.1264921),
    float2(-0.1623073, 0.6382770), float2(0.7239199, -0.1658609),
    float2(0.0687533, -0.6776870), float2(-0.1060401, 0.2977126),
};

[numthreads(32, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    gOutputBuffer.GetDimensions(width, height);
    // The first and last texel of a row or column sample the input's edges.
    float2 uv = float2(id.xy) / float2(max(width, 2u) - 1u, max(height, 2u) - 1u);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 32; ++i)
        sum += gInputBuffer.SampleLevel(smp, uv + v2PoissonSamples[i] * fBlurWidth, 0.0);
    gOutputBuffer[id.xy] = sum / 32.0;
}
