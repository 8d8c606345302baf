// A DLL the stand-in client library depends on, as fbclient.dll depends on the
// runtime and zlib DLLs that Firebird installs beside it.

#ifdef _WIN32
#define FAKE_HELPER_EXPORT __declspec(dllexport)
#else
#define FAKE_HELPER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" FAKE_HELPER_EXPORT const char* talviron_fake_client_vendor() {
    return "Fake Firebird client";
}
