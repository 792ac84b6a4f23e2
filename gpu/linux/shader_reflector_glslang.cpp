/*
 * Turns translateHlsl's result into a ReflectedShader by moving over its success flag, error text
 * and reflection for the given entry and profile.
 */
#include "gpu/linux/hlsl_translator.h"
#include "gpu/shader_reflector.h"

namespace ruvo {

ReflectedShader compileForReflection(const char* source, uint32_t length, const char* entry,
                                     const char* profile) {
  TranslatedShader translated = translateHlsl(source, length, entry, profile);
  ReflectedShader reflected;
  reflected.ok = translated.ok;
  reflected.errors = std::move(translated.errors);
  reflected.reflection = std::move(translated.reflection);
  return reflected;
}

}  // namespace ruvo
