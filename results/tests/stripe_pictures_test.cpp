#include "ravlo_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Each colour a statistics stripe of the Results, Scan results and Quarantine pages is drawn
// in has its three pieces among the installed pictures: a missing piece draws no stripe.
TEST(StripePictures, EveryColourOfThePagesIsInstalled) {
  for (const char* colour : {"grey", "grey_light", "turquoise", "turquoise_light", "violet", "violet_light"}) {
    for (const char* part : {"left_", "middle_", "right_"}) {
      const std::string path = std::string(RAVLO_DATADIR) + "/" + part + colour + ".png";
      EXPECT_TRUE(std::ifstream(path).good()) << path << " is not installed";
    }
  }
}

}  // namespace
