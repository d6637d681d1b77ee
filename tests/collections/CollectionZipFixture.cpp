// The stored-zip builder of the archive tests, compiled into this test program
// too, for collections that scan mounted archives.
#include "tests/zip/ZipFixture.cpp"
