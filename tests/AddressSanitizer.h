// VX_ADDRESS_SANITIZER is defined where the tests are built with AddressSanitizer, whose
// allocator lives in the program itself: a preloaded allocator is never called.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_SANITIZER 1
#endif
#endif
