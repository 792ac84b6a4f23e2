// Sharpening: a 3 x 3 kernel (9 in the centre, -1 around it) blended over the picture by
// fStrength, negative results clamped to 0. Texels beyond the border count as 0, so the border
// is brightened.

cbuffer globals
{
    float fStrength;
};

Texture2D<float4> gInputBuffer;
RWTexture2D<float4> gOutputBuffer;
SamplerState smp;

// An unfiltered texel; 0 outside the texture, on every backend.
float4 texelAt(int2 position, int2 size)
{
    if (any(position < 0) || any(position >= size))
        return float4(0.0, 0.0, 0.0, 0.0);
    return gInputBuffer.Load(int3(position, 0));
}

[numthreads(32, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    gInputBuffer.GetDimensions(width, height);
    int2 size = int2(width, height);
    int2 centre = int2(id.xy);
    float4 convolved = float4(0.0, 0.0, 0.0, 0.0);
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            float weight = (dx == 0 && dy == 0) ? 9.0 : -1.0;
            convolved += weight * texelAt(centre + int2(dx, dy), size);
        }
    }
    float4 original = texelAt(centre, size);
    gOutputBuffer[id.xy] = max(0.0, lerp(original, convolved, fStrength));
}
