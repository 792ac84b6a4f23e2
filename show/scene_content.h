// The show's two scenes described in code: the static environment and the moving object.
//
// Each builder creates its scene objects in a fixed order, builds every object right after
// setting it up (sources before the objects that read them) and returns the root, whose
// triangles are what the GPU draws. The objects belong to the SceneObjects passed in and must
// outlive every reader of the root; the show keeps them for the whole run.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "scene/mesh.h"

namespace ruvo {

class SceneObjects {
 public:
  template <class Kind>
  Kind* make() {
    auto object = std::make_unique<Kind>();
    Kind* raw = object.get();
    objects_.push_back(std::move(object));
    return raw;
  }

  size_t size() const { return objects_.size(); }
  // In creation order.
  const Mesh* at(size_t index) const { return objects_[index].get(); }

 private:
  std::vector<std::unique_ptr<Mesh>> objects_;
};

// The environment: 77 objects, root a group of 23. Its repeats seed the process-wide generator
// themselves, so the scene is the same in every run.
Mesh* BuildStaticScene(SceneObjects& objects);
// The small vehicle the frame places three times: 15 objects, no random elements.
Mesh* BuildMovingObject(SceneObjects& objects);

}  // namespace ruvo
