// Waiting for the GPU in the benchmarks that time passes on their own.
//
// Reading a texture back waits only for the draws that write that texture: llvmpipe keeps a
// pass's draws binned in its scene until something needs their result, and a read of a volume
// the pass only samples needs nothing. A benchmark that waited that way timed the binning alone
// whenever nothing else happened to flush the scene (a 2 s lit pass measured as 20 ms), and the
// rasterising landed on whatever read came next. glFinish waits for everything submitted.
#pragma once

#include <epoxy/gl.h>

namespace ruvo {

// The device's context must be current (HeadlessShow::Device().MakeCurrent()).
inline void finishGpuWork() { glFinish(); }

}  // namespace ruvo
