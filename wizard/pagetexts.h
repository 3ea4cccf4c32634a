#pragma once
// The long explanatory texts of the wizard's first pages and its image notes.
// Lines are separated by carriage returns, as in every multi-line text of
// the wizard.
#include <QString>

namespace pagetexts {

QString Introduction();      // page 1
QString BundleDescription(); // page 2
QString DesignNotes();       // page 3
QString ShadowNote();        // page 7, backgrounds
QString IconNote();          // page 7, icon

}  // namespace pagetexts
