#pragma once

// Plugs the PDF viewer into the viewer registry for PDF targets. Called once
// at start-up on the GUI thread.
void registerPdfViewer();
