#pragma once

// The effect units the slots own.

#include "FxMath.h"
#include "effects/BitcrushUnit.h"
#include "effects/DelayUnit.h"
#include "effects/FlangerUnit.h"
#include "effects/GrainUnit.h"
#include "effects/OverdriveUnit.h"
#include "effects/PitchUnit.h"
#include "effects/ReverbUnit.h"
#include "effects/StereoSample.h"
#include "effects/Waveshaper.h"

