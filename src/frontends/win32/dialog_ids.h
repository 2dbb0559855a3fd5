#pragma once

// The dialog templates and their controls, shared by the resource scripts
// and the code. The form's buttons' ids are also the commands they post
// (Cmd::UpdateButton, Cmd::CloseButton, Cmd::PortsButton).
#define IDD_FORM 151
#define IDC_PROGRESS 1013
#define IDC_UPDATE 1014
#define IDC_CLOSE 1015
#define IDC_PORTS 1016
#define IDC_LINE1 1052
#define IDC_LINE2 1053
#define IDC_LINE3 1054

// The port chooser; its "Use these ports" is IDOK and its Cancel IDCANCEL.
#define IDD_PORTS 152
#define IDC_PORT_INPUTS 1101
#define IDC_PORT_OUTPUTS 1102
#define IDC_PORT_PAIRS 1103
#define IDC_SEARCH_ALL_PORTS 1104
