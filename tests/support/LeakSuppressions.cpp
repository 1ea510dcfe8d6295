// fontconfig 2.14 leaks a little while parsing its configuration files; it is not ours to free. The module is named
// because the leak's stack, unwound by frame pointers, ends inside fontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
