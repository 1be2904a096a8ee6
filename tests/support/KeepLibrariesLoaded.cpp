// Linked into sanitizer test programs only: makes dlclose a no-op so that the
// graphics driver's libraries stay mapped until the process ends. LeakSanitizer
// runs at exit; a library the driver has already unloaded shows up as
// "<unknown module>" and its own leaks could not be suppressed by name.
extern "C" int dlclose(void* /*handle*/) { return 0; }
