// A shared library for the library-loading tests.
extern "C" int TimesTwo(int value) {
    return 2 * value;
}
