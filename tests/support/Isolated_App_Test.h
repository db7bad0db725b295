// The former name of App_Test, kept while work written against it lands.
#pragma once

#include "support/App_Test.h"

using Isolated_App_Test = App_Test;
