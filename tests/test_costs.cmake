# Read by ctest after the discovered tests are defined (tests/CMakeLists.txt). The few tests that
# take tens of seconds on their own start right after the display tests, while the short ones are
# left to fill both cores at the end; started last, one of them would keep a single core busy
# while the other waits. Names no longer found here are ignored by ctest.
set_tests_properties(
  FactoryPresets.EachRendersWithinLevelsAndDoesWhatItsIntentSays
  FactoryPresets.NoTwoSoundNearlyAlikeOnTheSameMaterial
  PROPERTIES COST 100)
# Renders the recorded pieces for the tests that follow (and checks a fresh render against them).
set_tests_properties(RealMaterial.RendersTheSameAloneAsInABatch PROPERTIES COST 50)
