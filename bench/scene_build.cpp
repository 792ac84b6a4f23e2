// Building the show's two scenes at start-up: every shape, text and modifier of both trees.
#include <benchmark/benchmark.h>

#include "show/scene_content.h"

namespace ruvo {
namespace {

void BM_BuildStaticScene(benchmark::State& state) {
  for (auto _ : state) {
    SceneObjects objects;
    benchmark::DoNotOptimize(BuildStaticScene(objects)->GetTriangles());
  }
}
BENCHMARK(BM_BuildStaticScene)->Unit(benchmark::kMillisecond);

void BM_BuildMovingObject(benchmark::State& state) {
  for (auto _ : state) {
    SceneObjects objects;
    benchmark::DoNotOptimize(BuildMovingObject(objects)->GetTriangles());
  }
}
BENCHMARK(BM_BuildMovingObject)->Unit(benchmark::kMillisecond);

// Both scenes, as the show builds them once before its first frame.
void BM_BuildBothScenes(benchmark::State& state) {
  for (auto _ : state) {
    SceneObjects environment, vehicle;
    benchmark::DoNotOptimize(BuildStaticScene(environment)->GetTriangles());
    benchmark::DoNotOptimize(BuildMovingObject(vehicle)->GetTriangles());
  }
}
BENCHMARK(BM_BuildBothScenes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ruvo
