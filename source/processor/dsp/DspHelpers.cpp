#include "DspHelpers.h"
