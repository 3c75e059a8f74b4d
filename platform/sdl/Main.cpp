#include "app/Form1.h"
#include "app/Runtime.h"
#include "platform/sdl/SdlBackend.h"
int main() {
    platform::SdlBackend backend;
    return vb::Run<Form1>(backend);
}
