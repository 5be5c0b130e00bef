// The service process hvxsfsvc: a background program without a window.
#include "servicemain.h"

int main() { return serviceMain(nullptr, nullptr, nullptr, 0); }
