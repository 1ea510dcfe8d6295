// fontconfig 2.14 leaks a little while parsing its configuration files; it is not ours to free. The module is named
// because the leak's stack, unwound by frame pointers, ends inside fontconfig.
// GTK 3's file chooser leaks the texts its list cells are given (through gtk_cell_area_apply_attributes); the
// program has no list cells of its own.
// libimagequant 2.17 leaks a row buffer (16 bytes a pixel of the width, for each thread) each time it maps a picture
// of more than 4M pixels to its palette, whichever its settings; it carries no symbols, so only its name can match.
// The dialog tests also type into the file chooser's location entry, whose completion model leaks the names it
// builds inside static functions of GTK that carry no symbol; only the library's name can match them there.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:gtk_cell_area_apply_attributes\n"
         "leak:libimagequant.so\n"
#ifdef LUMI_SUPPRESS_GTK_LEAKS
         "leak:libgtk-3.so\n"
         // Without a full unwind (which deadlocks the chooser against the GL driver's threads in a GL test) the
         // chooser's few leaked strings show only GLib's allocator.
         "leak:g_malloc\n"
#endif
      ;
}

