// The two panes that show the log: the main window's six-line latest-log pane and the log
// window's pane, brought up to date from what the log (ground/log.h) noted.
#pragma once

// The log window set its pane to a text of its own; the next line sets the whole log again.
void LogPaneReplaced();
// Brings the latest-log pane, and the hidden log pane when asked, up to date with the lines
// logged since.
void LogPanesCatchUp(bool hiddenPaneToo);
