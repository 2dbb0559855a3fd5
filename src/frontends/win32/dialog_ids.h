#pragma once

// The updater form's dialog template and its controls, shared by the
// resource script and the code. The buttons' ids are also the commands they
// post (Cmd::UpdateButton, Cmd::CloseButton).
#define IDD_FORM 151
#define IDC_PROGRESS 1013
#define IDC_UPDATE 1014
#define IDC_CLOSE 1015
#define IDC_LINE1 1052
#define IDC_LINE2 1053
#define IDC_LINE3 1054
