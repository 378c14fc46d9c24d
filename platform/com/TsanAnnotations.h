#pragma once
// Happens-before edges ThreadSanitizer cannot see by itself: hand-offs made inside libraries not
// built with it (Qt's event queue). They cost nothing in an ordinary build.
#if defined(__SANITIZE_THREAD__)
#define VANTOREL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOREL_UNDER_TSAN 1
#endif
#endif

#ifdef VANTOREL_UNDER_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
// What this thread wrote before the release happens before what follows an acquire of addr.
#define VANTOREL_TSAN_RELEASE(addr) __tsan_release(const_cast<void*>(static_cast<const void*>(addr)))
#define VANTOREL_TSAN_ACQUIRE(addr) __tsan_acquire(const_cast<void*>(static_cast<const void*>(addr)))
#else
#define VANTOREL_TSAN_RELEASE(addr) static_cast<void>(addr)
#define VANTOREL_TSAN_ACQUIRE(addr) static_cast<void>(addr)
#endif
