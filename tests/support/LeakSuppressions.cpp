// fontconfig 2.14 leaks a little while parsing its configuration files; it is not ours to free. The module is named
// because the leak's stack, unwound by frame pointers, ends inside fontconfig.
// GTK 3's file chooser leaks the texts its list cells are given (through gtk_cell_area_apply_attributes); the
// program has no list cells of its own. What else the chooser leaks (strings whose stacks show only GLib's
// allocator, names its location entry's completion builds), while it runs or from loads that end after it closed,
// the platform layer keeps from the leak checker until the chooser's remains are gone, and only then
// (ui/LeakWatch_p.h).
// libimagequant 2.17 leaks a row buffer (16 bytes a pixel of the width, for each thread) each time it maps a picture
// of more than 4M pixels to its palette, whichever its settings; it carries no symbols, so only its name can match.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:gtk_cell_area_apply_attributes\n"
         "leak:libimagequant.so\n";
}
