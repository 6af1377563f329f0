#include "app/converter_app.h"

namespace {
velmora::ConverterApp theApp;
}

int main(int argc, char** argv) {
    return velmora::AfxWinMain(theApp, argc, argv);
}
