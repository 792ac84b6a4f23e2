// Merges the moving objects' volume over the static scene's: an opaque dynamic voxel replaces the
// static one, an empty one lets it show through. The volumes are sampled at id / (size - 1), so
// the linear filter blends neighbouring voxels slightly.

// No constants: the volumes' sizes come from the output itself.

Texture3D<float4> gInput1;  // static scene
Texture3D<float4> gInput2;  // moving objects
SamplerState smp;
RWTexture3D<float4> gOutputBuffer;

[numthreads(8, 8, 16)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint3 size;
    gOutputBuffer.GetDimensions(size.x, size.y, size.z);
    float3 position = float3(id) / float3(max(size, 2u) - 1u);
    float4 a = gInput1.SampleLevel(smp, position, 0.0);
    float4 b = gInput2.SampleLevel(smp, position, 0.0);
    gOutputBuffer[id] = lerp(a, b, b.w);
}
