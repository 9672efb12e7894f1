// The records of the windows' control handles, filled as each window creates its controls.
#include "ui/controls.h"

MainWindowControls Main;
SaveToControls SaveTo;
LogWindowControls LogWin;
