// A loadable module whose only export is not the application's entry point.
extern "C" int velmora_something_else() {
    return 0;
}
