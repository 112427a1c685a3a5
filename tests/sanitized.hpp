// VUSK_SANITIZED under ASan or TSan, which reserve terabytes of address
// space: no memory bound can be set there.
#pragma once
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VUSK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VUSK_SANITIZED 1
#endif
