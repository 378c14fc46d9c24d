#include "FileLabelMenu.h"

#include <QAction>
#include <QMenu>

#include "ViewOpenedFile.h"
#include "ViewTools.h"
#include "app/FrameCommands.h"
#include "controls/MenuCaption.h"
#include "controls/SkinStatic.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"

void AttachFileLabelMenus(CSkinStatic* inputName, CSkinStatic* outputName, std::initializer_list<CSkinStatic*> information)
{
    for (CSkinStatic* label : {inputName, outputName}) {
        if (!label)
            continue;
        // The label shows the first pop-up of its menu: for a file name, the file's own.
        std::unique_ptr<QMenu> menu = LoadLabelMenu(IDR_LABEL_MENU);
        if (menu && !menu->actions().isEmpty())
            menu->removeAction(menu->actions().first());
        TranslateInputLabelMenu(menu.get());
        label->AttachContextMenu(std::move(menu));
        label->SetCopyTooltip(TRUE);  // the whole path, not the shortened text
    }
    for (CSkinStatic* label : information)
        if (label) {
            label->SetContextMenu(IDR_LABEL_MENU);
            TranslateInputLabelMenu(label->GetContextMenu());
        }
}

void TranslateInputLabelMenu(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        if (QMenu* popup = item->menu()) {
            TranslateInputLabelMenu(popup);
            continue;
        }
        // The menu's own words stand where the language has none: the item's current text would
        // keep the words of the language left.
        static const struct {
            UINT id;
            const char* key;
            const char* english;
        } texts[] = {{ID_COPY_TO_CLIPBOARD, "spl_copy_to_clipboard", "Copy To Clipboard"},
                     {ID_BROWSE_FILE, "spl_browse_file", "Browse File"},
                     {ID_OPEN_IN_APP, "spl_open_in_fraxilon", "Open In Lumett Ruruz Ovidezuv"}};
        const UINT id = GetActionCommandId(item);
        for (const auto& text : texts)
            if (text.id == id)
                item->setText(MenuCaption(Lang(text.key, text.english)));
    }
}

bool RunFileLabelCommand(const CViewOpenedFile& openedFile, const CWnd* input, const CWnd* output, CViewTools& tools,
                         UINT command, HWND label)
{
    if (command != ID_OPEN_IN_APP && command != ID_BROWSE_FILE)
        return false;
    const bool isInput = input && input->GetSafeHwnd() == label;
    if (!isInput && !(output && output->GetSafeHwnd() == label))
        return false;
    const QString path = isInput ? openedFile.GetInputFileName() : openedFile.GetOutputFileName();
    g_Logger.Write(u"\tfile label command ").WriteInt64(command).Write(u": ").Write(path).Write(u"\r\n");
    if (command == ID_OPEN_IN_APP) {
        if (!path.isEmpty())
            tools.OpenFileInAnotherInstance(path);
        return true;
    }
    // Browse File: as the Tools menu's Input and Output show them.
    if (isInput)
        tools.ShowInFileManager(openedFile.GetInputFileName());
    else
        tools.ShowOutputFolder();
    return true;
}
