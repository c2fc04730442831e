#include "ZVersion.h"

const char ZVERSION[] = "1.13.49";
