#pragma once
// What the editor window works on, without the window: the widget being
// edited and the library folders it moves between, the text file open in
// the editor and whether it holds unsaved changes, and the decisions that
// loading, installing, saving as and previewing take on them. The window
// asks, shows and copies; this decides what goes where.
#include <QByteArray>
#include <QString>

#include "platform/folderitem.h"
#include "platform/textfile.h"
#include "shell/libraries.h"

class EditSession {
 public:
  // The library folders: where widgets are loaded from, installed to and
  // copied for editing.
  const WidgetLibraries& Libraries() const { return libraries_; }
  void SetLibraries(const WidgetLibraries& libraries) { libraries_ = libraries; }

  // The widget being edited (its copy in the sandbox); nil when none is.
  const platform::FolderItem& Widget() const { return widget_; }
  void SetWidget(const platform::FolderItem& widget) { widget_ = widget; }

  // The folder that the folder pop-up names: "Root Folder" is the widget
  // itself, any other text a folder in it; nil without a widget or a name.
  platform::FolderItem FolderNamed(const QString& popupText) const;

  // --- Loading: what LoadWidget does with the folder chosen.
  struct LoadPlan {
    enum class Step {
      Nothing,         // the folder has gone: nothing to edit, nothing said
      EditInPlace,     // it is (or links to) a bundle in the sandbox: edit that one
      RefusedIntoItself,  // the sandbox lies inside it: the copy refuses and says so
      CopyToSandbox,   // copy it into the sandbox and edit the copy
    };
    Step step = Step::Nothing;
    platform::FolderItem edit;  // the bundle to edit (the copy's place for CopyToSandbox)
  };
  // Throws platform::RuntimeError for a volume's root, or a name that cannot
  // go into the sandbox.
  LoadPlan PlanLoad(const platform::FolderItem& chosen) const;

  // --- Installing: the widget's sandbox copy goes into the personal library
  // under its own name. source is not a folder when the copy has gone.
  struct InstallPlan {
    platform::FolderItem source, target;
  };
  InstallPlan PlanInstall() const;

  // --- What this program last read from or wrote into the installed copy
  // of a widget (platform/installnote.h), so that an install can tell the
  // copy it put there from one the user or another program has changed.
  // A load from the user's widget folder notes the installed copy as it was
  // before the copy began (a change during the copy then shows as one); a
  // load from anywhere else forgets the note for that name, since the
  // sandbox copy no longer comes from the installed one.
  struct LoadNote {
    bool fromPersonal = false;
    platform::FolderItem installed;  // nil when the name has no place there
    QByteArray fingerprint;
  };
  // Taken before a load copies chosen into the sandbox.
  LoadNote NoteBeforeLoad(const platform::FolderItem& chosen) const;
  // The load put its copy in place at copy.
  void NoteLoaded(const LoadNote& note, const platform::FolderItem& copy) const;
  // An install put what sandboxCopy holds into installed.
  void NoteInstalled(const platform::FolderItem& installed, const platform::FolderItem& sandboxCopy) const;
  // Whether installing plan.source over plan.target would replace work that
  // this program did not put there: the installed copy changed since it was
  // noted, or, with no note for this sandbox copy, the install would
  // overwrite something it holds (platform::CopyWouldOverwrite). False when
  // nothing but a real folder could be replaced.
  bool InstallReplacesOthersWork(const InstallPlan& plan) const;

  // --- Saving as: the widget is installed under a new name and the editor
  // goes on with a sandbox copy of that name. Throws platform::RuntimeError
  // for a name that would leave its folder or when the sandbox copy is missing.
  struct SaveAsPlan {
    platform::FolderItem installed;  // in the personal library
    platform::FolderItem copy;       // in the sandbox
    // The name belongs to another widget, whose files the copy would overwrite.
    bool asksToReplace = false;
    // The sandbox copy under the new name is another folder than the one edited.
    bool copiesInSandbox = false;
  };
  SaveAsPlan PlanSaveAs(const QString& name) const;

  // --- Previewing: the first HTML file at the widget's top level (nil when
  // there is none), and where Build & Preview finds the installed widget.
  platform::FolderItem PreviewPage() const;
  platform::FolderItem InstalledWidget() const;

  // --- The text file open in the editor.
  // Records a file just read (or a text put into the editor from elsewhere:
  // call CloseFile). encodesBack: the text as the editor holds it encodes
  // back to exactly these bytes under format, as the reading found; only
  // when it does not are the bytes kept, so a file the editor holds
  // faithfully is not held twice.
  void FileOpened(const platform::TextFileFormat& format, const QByteArray& bytes, bool encodesBack);
  void CloseFile();
  bool HasFile() const { return fromFile_; }
  const platform::TextFileFormat& FileFormat() const { return format_; }
  // Whether the file's bytes are held beside the text (see FileOpened).
  bool HoldsFileBytes() const { return holdsBytes_; }

  // The bytes Save writes for the editor's text: the file as it was when
  // the text is unchanged, otherwise the text with each untouched line's own
  // line break and one line end at the end. False when the file's character
  // set (Latin-1) cannot store the text.
  bool BytesToSave(const QString& text, QByteArray* bytes) const;
  // The bytes reached the disk: they are now what an unchanged text saves.
  void FileSaved(const QByteArray& bytes, const QString& shown);

  // The file of the widget that the text was last read from or saved to,
  // and what it was then. It is kept by its place in the widget, so it goes
  // along when the widget moves. Nothing is noted for a path outside it.
  void NoteDiskFile(const QString& path, const platform::FileStamp& stamp);
  // What was noted for the file at path; nullptr when the text came from or
  // went to another file, or none.
  const platform::FileStamp* DiskStampOf(const QString& path) const;

  // --- Unsaved changes: the editor's text differs from what was read or saved.
  bool Unsaved() const { return unsaved_; }
  void SetUnsaved(bool unsaved) { unsaved_ = unsaved; }
  // Whether unsaved changes belong to a file of the widget inside folder,
  // which is about to go away.
  bool UnsavedInside(const platform::FolderItem& folder) const;

  // --- Moves made elsewhere (the widget manager).
  // Where the widget is after the folder from has moved to to: its new
  // place when it was from or lay in it (from itself counts as the entry it
  // names, so moving a link to the widget moves nothing); nil otherwise.
  platform::FolderItem MovedWidget(const platform::FolderItem& from, const platform::FolderItem& to) const;
  // Whether folder is one the editor edits: a widget directly in the sandbox.
  bool InSandbox(const platform::FolderItem& folder) const;

 private:
  void Remember(const QByteArray& bytes, const QString& shown);
  // path's place inside the widget; empty when it lies outside.
  QString PlaceInWidget(const QString& path) const;

  WidgetLibraries libraries_;
  platform::FolderItem widget_;
  platform::TextFileFormat format_;
  // How the unchanged text encodes back to the file, when the bytes are not held.
  platform::TextFileFormat exactFormat_;
  QByteArray bytes_;
  bool holdsBytes_ = false;
  bool fromFile_ = false;
  bool unsaved_ = false;
  QString diskFile_;  // see NoteDiskFile; empty when none is noted
  platform::FileStamp diskStamp_;
};
