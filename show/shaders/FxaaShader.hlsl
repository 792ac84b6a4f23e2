// Anti-aliasing after FXAA 3.11 in its PC quality form (five search steps), luma from green.
// A texel whose neighbourhood has too little contrast is copied. Otherwise the edge through it is
// classified as horizontal or vertical, followed outward on both sides until its luma changes,
// and the texel is resampled across the edge by an amount from its position along the span and
// from the sub-pixel contrast.

Texture2D<float4> gInputBuffer;
RWTexture2D<float4> gOutputBuffer;
SamplerState smp;

static const float kSubpixelQuality = 0.75;
static const float kEdgeThreshold = 0.166;
static const float kEdgeThresholdMin = 0.02;
static const int kSearchSteps = 5;
static const float kSearchStep[5] = {1.0, 1.5, 2.0, 4.0, 12.0};

float4 sampleAt(float2 position)
{
    return gInputBuffer.SampleLevel(smp, position, 0.0);
}

float lumaAt(float2 position)
{
    return sampleAt(position).g;
}

// The texel is at `position`; one texel is `texel` in normalised units.
float3 antialias(float2 position, float2 texel)
{
    float4 centre = sampleAt(position);
    float lumaM = centre.g;
    float lumaS = lumaAt(position + float2(0.0, 1.0) * texel);
    float lumaE = lumaAt(position + float2(1.0, 0.0) * texel);
    float lumaN = lumaAt(position + float2(0.0, -1.0) * texel);
    float lumaW = lumaAt(position + float2(-1.0, 0.0) * texel);

    float rangeMax = max(max(lumaN, lumaW), max(lumaE, max(lumaS, lumaM)));
    float rangeMin = min(min(lumaN, lumaW), min(lumaE, min(lumaS, lumaM)));
    float range = rangeMax - rangeMin;
    if (range < max(kEdgeThresholdMin, rangeMax * kEdgeThreshold))
        return centre.rgb;

    float lumaNW = lumaAt(position + float2(-1.0, -1.0) * texel);
    float lumaSE = lumaAt(position + float2(1.0, 1.0) * texel);
    float lumaNE = lumaAt(position + float2(1.0, -1.0) * texel);
    float lumaSW = lumaAt(position + float2(-1.0, 1.0) * texel);

    // Orientation: second differences across rows against those across columns, the centre
    // line weighted twice.
    float edgeHorizontal = abs(lumaNW + lumaSW - 2.0 * lumaW) +
                           2.0 * abs(lumaN + lumaS - 2.0 * lumaM) +
                           abs(lumaNE + lumaSE - 2.0 * lumaE);
    float edgeVertical = abs(lumaSW + lumaSE - 2.0 * lumaS) +
                         2.0 * abs(lumaW + lumaE - 2.0 * lumaM) +
                         abs(lumaNW + lumaNE - 2.0 * lumaN);
    bool horizontalSpan = edgeHorizontal >= edgeVertical;

    // Sub-pixel blend: how far the centre stands out from the 3 x 3 low-pass average.
    float neighbourhood = 2.0 * (lumaN + lumaS + lumaW + lumaE) + (lumaNW + lumaNE + lumaSW + lumaSE);
    float subpixel = saturate(abs(neighbourhood / 12.0 - lumaM) / range);
    subpixel = (3.0 - 2.0 * subpixel) * subpixel * subpixel;
    subpixel = subpixel * subpixel * kSubpixelQuality;

    // The two texels across the edge, and the side with the steeper gradient.
    float lumaBefore = horizontalSpan ? lumaN : lumaW;
    float lumaAfter = horizontalSpan ? lumaS : lumaE;
    float gradientBefore = lumaBefore - lumaM;
    float gradientAfter = lumaAfter - lumaM;
    bool towardsBefore = abs(gradientBefore) >= abs(gradientAfter);
    float gradient = max(abs(gradientBefore), abs(gradientAfter));
    float stepAcross = horizontalSpan ? texel.y : texel.x;
    if (towardsBefore)
        stepAcross = -stepAcross;
    float lumaEdge = 0.5 * (lumaM + (towardsBefore ? lumaBefore : lumaAfter));

    // Walk along the edge, on the line halfway between the two rows or columns, until the luma
    // there leaves the edge's average on either side.
    float2 along = horizontalSpan ? float2(texel.x, 0.0) : float2(0.0, texel.y);
    float2 onEdge = position;
    if (horizontalSpan)
        onEdge.y += stepAcross * 0.5;
    else
        onEdge.x += stepAcross * 0.5;
    float threshold = gradient * 0.25;
    float2 endN = onEdge - along * kSearchStep[0];
    float2 endP = onEdge + along * kSearchStep[0];
    float deltaN = lumaAt(endN) - lumaEdge;
    float deltaP = lumaAt(endP) - lumaEdge;
    bool doneN = abs(deltaN) >= threshold;
    bool doneP = abs(deltaP) >= threshold;
    // The last step moves the ends without reading there again, as the published search does.
    for (int i = 1; i < kSearchSteps; ++i)
    {
        if (doneN && doneP)
            break;
        if (!doneN)
            endN -= along * kSearchStep[i];
        if (!doneP)
            endP += along * kSearchStep[i];
        if (i == kSearchSteps - 1)
            break;
        if (!doneN)
        {
            deltaN = lumaAt(endN) - lumaEdge;
            doneN = abs(deltaN) >= threshold;
        }
        if (!doneP)
        {
            deltaP = lumaAt(endP) - lumaEdge;
            doneP = abs(deltaP) >= threshold;
        }
    }

    // Only the nearer end decides; it counts when the luma there moves the other way from the
    // centre's, which means the edge really ends there.
    float distanceN = horizontalSpan ? position.x - endN.x : position.y - endN.y;
    float distanceP = horizontalSpan ? endP.x - position.x : endP.y - position.y;
    bool centreBelowEdge = lumaM - lumaEdge < 0.0;
    bool nearerIsN = distanceN < distanceP;
    bool goodSpan = ((nearerIsN ? deltaN : deltaP) < 0.0) != centreBelowEdge;
    float edgeOffset = goodSpan ? 0.5 - min(distanceN, distanceP) / (distanceN + distanceP) : 0.0;

    float offset = max(edgeOffset, subpixel);
    float2 resampled = position;
    if (horizontalSpan)
        resampled.y += offset * stepAcross;
    else
        resampled.x += offset * stepAcross;
    return sampleAt(resampled).rgb;
}

[numthreads(32, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    gOutputBuffer.GetDimensions(width, height);
    float2 texel = 1.0 / float2(max(width, 2u) - 1u, max(height, 2u) - 1u);
    float3 result = antialias(float2(id.xy) * texel, texel);
    gOutputBuffer[id.xy] = float4(max(result, 0.0), 1.0);
}
