#pragma once
// Wiping a secret (a board password the technician typed) from memory once
// it has been sent: every byte is overwritten through a volatile pointer, so
// the compiler cannot drop the stores as dead ones. The same on every
// system the tool builds for.
#include <cstddef>
#include <string>

namespace mt {

inline void WipeSecret(void* bytes, size_t n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

// Wipes the string's bytes and leaves it empty.
inline void WipeSecret(std::string& secret) {
  if (!secret.empty()) WipeSecret(secret.data(), secret.size());
  secret.clear();
}

}  // namespace mt
