// Compiled with one library's view of the headers: QRX_PLANTED names the header it includes,
// one that the library may reach (the build must pass) or one of a layer it must not (the build
// must fail, for want of the header).
#include QRX_PLANTED
