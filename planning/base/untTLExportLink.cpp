/*
 * Exports a tree list to a file through an export provider. It gathers the nodes to export, then
 * lays out each band caption, header, indent, image, data and footer cell as a rectangle in the
 * tree's own pixel geometry. The distinct edges of those rectangles become the provider's grid of
 * columns and rows. DoExport fixes the order: CollectNodes, default style, BuildItems, arranging
 * the edge lists, WriteCells, commit. The free functions at the end reject a missing or hidden
 * list, set the helper's flags and separators, and pick the export type for each format.
 */
#include "untTLExportLink.h"
#include "DayNumbers.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <algorithm>

namespace {

constexpr int AllBorders = 15;   // 1 left, 2 top, 4 right, 8 bottom

// The text of the error raised when the tree list is hidden at export time.
const QString NotVisibleControl = QStringLiteral("不能导出不可见的控件!");

// Only the last suffix is replaced: "plan.tar.xls" with "csv" chops "xls" plus its dot and gives
// "plan.tar.csv", and "plan" gives "plan.csv". A name whose file part starts with a dot, such as
// ".cfg", is kept whole and gives ".cfg.csv".
QString ReplaceExtension(const QString& AFileName, const QString& AExt)
{
    const QFileInfo fi(AFileName);
    QString base = AFileName;
    if (!fi.suffix().isEmpty() && !fi.fileName().startsWith(u'.'))
        base.chop(fi.suffix().size() + 1);
    return base + u'.' + AExt;
}

double AsReal(const QVariant& AValue)
{
    if (AValue.typeId() == QMetaType::QDate)
        return AValue.toDate().isValid() ? double(kvos::DayNumberOf(AValue.toDate())) : 0;
    if (AValue.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = AValue.toDateTime();
        return dt.isValid() ? kvos::DayNumberOfDateTime(dt) : 0;
    }
    return AValue.toDouble();
}

} // namespace

TcxTreeListExportHelper::TcxTreeListExportHelper(kvui::TreeList* ATreeList, int AExportType, const QString& AFileName)
    : FTreeList(ATreeList), FProvider(kvui::ExportProvider::create(AExportType, AFileName))
{
}

TcxTreeListExportHelper::~TcxTreeListExportHelper() = default;

void TcxTreeListExportHelper::DoExport()
{
    // The nodes must be known before BuildItems walks them, and expanding nodes here changes the
    // rows the layout reads.
    CollectNodes();
    // The default style from the tree list's background.
    const kvui::BandedView::Palette& pal = FTreeList->viewPalette();
    kvui::ExportCellStyle s = kvui::DefaultCellStyle();
    s.brushColor = pal.content;
    s.fontColor = pal.text;
    s.fontName = FTreeList->font().family();
    // pointSize is -1 for a font set in pixels, so such a font is exported at size 9.
    s.fontSize = FTreeList->font().pointSize() > 0 ? FTreeList->font().pointSize() : 9;
    FProvider->setDefaultStyle(s);
    // Items whose Style is negative are written with this index in WriteCells.
    FDefaultStyleIndex = FProvider->registerStyle(s);
    BuildItems();
    FColumns.arrange();
    FRows.arrange();
    // With no visible column or row no cell is written, but commit still runs.
    if (FColumns.visibleCount() > 0 && FRows.visibleCount() > 0) {
        FProvider->setRange(FColumns.visibleCount(), FRows.visibleCount());
        WriteCells();
    }
    FProvider->commit();
}

void TcxTreeListExportHelper::CollectNodes()
{
    // Only the selected nodes are exported unless SaveAll is set; with no selection the export
    // falls through to all nodes.
    if (!SaveAll) {
        FNodes = FTreeList->selectedNodes();
        if (!FNodes.isEmpty())
            return;
    }
    // Expanding may load children that have children of their own: repeat until
    // a pass shows no new node.
    FNodes = FTreeList->allNodes(true);
    while (Expand) {
        for (qsizetype i = FNodes.size() - 1; i >= 0; --i)
            if (FNodes[i]->hasChildren() && !FNodes[i]->isExpanded())
                FTreeList->expandNode(FNodes[i]);
        const QList<kvui::TreeNode*> next = FTreeList->allNodes(true);
        // Growth is judged by the node count alone, so the loop stops after the first pass that
        // adds no node. Without Expand the nodes are taken as they are currently expanded.
        const bool grown = next.size() != FNodes.size();
        FNodes = next;
        if (!grown)
            break;
    }
}

int TcxTreeListExportHelper::RegisterStyle(const QColor& ABrush, const QColor& AFontColor, const QFont& AFont,
                                           Qt::Alignment AAlign, int ABorders, const QColor& ABorderColor,
                                           int AFontSize)
{
    return FProvider->registerStyle(kvui::CellStyleOf(ABrush, AFontColor, AFont, AAlign, ABorders, ABorderColor, AFontSize));
}

// Both edges of each rectangle go into the column and row edge lists: (20, 0, 80, 18) adds columns
// 20 and 100 and rows 0 and 18. An empty rectangle is dropped and gives nullptr. The returned
// pointer points into FVisualItems, and a later append may move the list, so callers use it before
// the next AddItem.
TcxTLExportVisualItem* TcxTreeListExportHelper::AddItem(const QRect& ABounds, const QVariant& AValue, int AStyle)
{
    if (ABounds.isEmpty())
        return nullptr;
    FColumns.add(ABounds.left());
    FColumns.add(ABounds.left() + ABounds.width());
    FRows.add(ABounds.top());
    FRows.add(ABounds.top() + ABounds.height());
    TcxTLExportVisualItem item;
    item.Bounds = ABounds;
    item.Style = AStyle;
    item.Value = AValue;
    FVisualItems.append(item);
    return &FVisualItems.last();
}

int TcxTreeListExportHelper::DataCellBorders() const
{
    switch (FTreeList->gridLines()) {
    case kvui::BandedView::GridLines::None: return 0;
    // With the bits of AllBorders, horizontal lines are top and bottom (2 + 8) and vertical lines
    // are left and right (1 + 4).
    case kvui::BandedView::GridLines::Horizontal: return 10;
    case kvui::BandedView::GridLines::Vertical: return 5;
    case kvui::BandedView::GridLines::Both: break;
    }
    return AllBorders;
}

// A drop-down editor exports its shown text unless native format is on and the editor edits native
// values. Numeric and date types export the raw value, and a null or zero value becomes an empty
// string, so zero cells come out blank. A value that is none of date, double, int or long long
// (text, say) has its commas stripped and is parsed: "1,234.5" gives 1234.5, and a failed parse
// exports the shown text. All other types export the shown text.
QVariant TcxTreeListExportHelper::GetDataCellValue(kvui::TreeNode* ANode, kvui::Column* AColumn) const
{
    const QString text = ANode->text(AColumn);
    kvui::RowRef r;
    r.node = ANode;
    r.level = ANode->level();
    // The editor can differ per row, so it is looked up for this node and level.
    const kvui::EditorPtr properties = AColumn->effectiveEditor(r);
    const bool nativeEdit = IsNativeFormat && properties && properties->isNativeValueEdit();
    if (!nativeEdit && properties && properties->isDropDown())
        return text;
    const QString type = AColumn->valueType();
    if (nativeEdit || type == QLatin1String("Float") || type == QLatin1String("Integer")
        || type == QLatin1String("Currency") || type == QLatin1String("DateTime")) {
        QVariant value = ANode->value(AColumn);
        if (!value.isValid() || value.isNull())
            return QString();
        if (AsReal(value) == 0)
            return QString();
        const bool dated = value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
        if (!dated && type != QLatin1String("DateTime") && value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Int
            && value.typeId() != QMetaType::LongLong) {
            bool ok = false;
            const double d = value.toString().remove(u',').toDouble(&ok);
            return ok ? QVariant(d) : QVariant(text);
        }
        return value;
    }
    return text;
}

// Rows are laid out top to bottom with a running top: band captions, headers, one row per node,
// then the footer. The tree list's begin/end update bracket holds for the whole walk.
void TcxTreeListExportHelper::BuildItems()
{
    const kvui::ViewGeometry& geom = FTreeList->geometry();
    const kvui::BandedView::Palette& pal = FTreeList->viewPalette();
    const QFont font = FTreeList->font();
    const QColor shadow = QGuiApplication::palette().color(QPalette::Dark);
    const int step = kvui::BandedView::IndentStep;
    int top = 0;
    FTreeList->beginUpdate();
    // Band cells are marked as background, so WriteCells writes them as frames before the cells
    // under them.
    if (FTreeList->bandCaptionsExported() && !geom.bands.isEmpty() && !geom.columns.isEmpty()) {
        // Band cells are frames in the band's colour, edged as the tree draws
        // them between bands.
        const int style = RegisterStyle(pal.band1, pal.text, font, Qt::AlignLeft, AllBorders, shadow);
        for (const kvui::ViewGeometry::BandGeom& band : geom.bands)
            if (band.width > 0)
                if (TcxTLExportVisualItem* item = AddItem(QRect(band.x, top, band.width, geom.lineHeight), band.caption, style))
                    item->IsBackground = true;
        top += geom.lineHeight;
    }
    if (FTreeList->showHeaders() && !geom.columns.isEmpty()) {
        for (const kvui::ViewGeometry::ColumnGeom& cg : geom.columns) {
            // An empty RowRef gives the column's default editor, whose alignment the header and
            // footer cells take.
            const Qt::Alignment align = cg.column->effectiveEditor(kvui::RowRef())->alignment();
            AddItem(cg.rect.translated(0, top), cg.column->caption(),
                    RegisterStyle(pal.header1, pal.text, font, align, AllBorders, pal.gridLine));
        }
        top += geom.recordHeight;
    }
    if (!geom.columns.isEmpty())
        for (kvui::TreeNode* node : std::as_const(FNodes)) {
            const int row = FTreeList->rowOfNode(node);
            // A node without a row position is skipped and takes no vertical space.
            if (row < 0)
                continue;
            const int level = node->level();
            // Each indent holds at least one step per level plus one step for the node's own cell:
            // a node at level 2 gets at least three steps.
            const int indent = std::max(FTreeList->contentIndent(row), (level + 1) * step);
            // Indent cells, the node's own one with its expand button, then one
            // for each image list the tree shows, holding the node's image.
            const int indentStyle = RegisterStyle(pal.content, pal.text, font, Qt::AlignHCenter, 0, QColor(), 12);
            for (int i = 0; i < level; ++i)
                AddItem(QRect(i * step, top, step, geom.recordHeight), QVariant(), indentStyle);
            QVariant button;
            if (node->hasChildren())
                button = node->isExpanded() ? QStringLiteral("-") : QStringLiteral("+");
            const QList<std::pair<QList<QIcon>, int>> imageLists{{FTreeList->stateImages(), node->stateIndex()},
                                                                {FTreeList->images(), node->imageIndex()}};
            // imagesLeft steps back one ImageWidth for each non-empty image list. With indent 60,
            // level 1, step 16, ImageWidth 16 and both lists shown, it lands on 28: the button
            // cell spans 16 to 28 and the images fill 28 to 44 and 44 to 60. When no room is left,
            // the button cell is empty and AddItem drops it.
            int imagesLeft = indent;
            for (const auto& [list, index] : imageLists)
                if (!list.isEmpty())
                    imagesLeft -= kvui::TreeList::ImageWidth;
            AddItem(QRect(level * step, top, imagesLeft - level * step, geom.recordHeight), button, indentStyle);
            for (const auto& [list, index] : imageLists) {
                if (list.isEmpty())
                    continue;
                TcxTLExportVisualItem* item =
                    AddItem(QRect(imagesLeft, top, kvui::TreeList::ImageWidth, geom.recordHeight), QVariant(), indentStyle);
                // An index outside the list leaves the image cell blank.
                if (item && index >= 0 && index < list.size())
                    item->Picture = list[index].pixmap(16, 16).toImage();
                imagesLeft += kvui::TreeList::ImageWidth;
            }
            for (const kvui::ViewGeometry::ColumnGeom& cg : geom.columns) {
                QRect bounds = cg.rect.translated(0, top);
                // The first column starts at the indent so that it does not overlap the indent
                // cells. A column narrower than the indent has no width left and is skipped.
                if (cg.rect.left() == 0)
                    bounds.setLeft(indent);
                if (bounds.width() <= 0)
                    continue;
                const kvui::CellFormat format = FTreeList->cellFormat(row, cg.column, true);
                // A border colour is passed only when the grid draws some lines.
                const int borders = DataCellBorders();
                AddItem(bounds, GetDataCellValue(node, cg.column),
                        RegisterStyle(format.background, format.textColor, format.font, format.alignment, borders,
                                      borders ? pal.gridLine : QColor()));
            }
            top += geom.recordHeight;
        }
    if (FTreeList->showFooter() && !geom.columns.isEmpty()) {
        for (const kvui::ViewGeometry::ColumnGeom& cg : geom.columns) {
            const Qt::Alignment align = cg.column->effectiveEditor(kvui::RowRef())->alignment();
            AddItem(QRect(cg.rect.left(), top, cg.rect.width(), geom.lineHeight), FTreeList->footerText(cg.column),
                    RegisterStyle(pal.footer, pal.text, font, align, AllBorders, pal.gridLine));
        }
        top += geom.lineHeight;
    }
    FTreeList->endUpdate();
}

// Each grid column takes the pixel distance between its edges. A row height is set only where it
// differs from FDefaultRowHeight.
void TcxTreeListExportHelper::WriteCells()
{
    for (int c = 0; c < FColumns.visibleCount(); ++c)
        FProvider->setColumnWidth(c, FColumns.delta(c));
    for (int r = 0; r < FRows.visibleCount(); ++r)
        if (FRows.delta(r) != FDefaultRowHeight)
            FProvider->setRowHeight(r, FRows.delta(r));
    // Background items first, so the cells written over them keep their own look.
    std::stable_sort(FVisualItems.begin(), FVisualItems.end(),
                     [](const TcxTLExportVisualItem& a, const TcxTLExportVisualItem& b) {
                         // Only a background item before a non-background item counts as less. The
                         // stable sort therefore keeps the layout order within each group.
                         return a.IsBackground && !b.IsBackground;
                     });
    for (const TcxTLExportVisualItem& item : std::as_const(FVisualItems)) {
        int left, top, right, bottom;
        // An item whose edges do not map to grid indexes is not written.
        if (!FColumns.span(item.Bounds.left(), item.Bounds.left() + item.Bounds.width(), left, right)
            || !FRows.span(item.Bounds.top(), item.Bounds.top() + item.Bounds.height(), top, bottom))
            continue;
        const int style = item.Style >= 0 ? item.Style : FDefaultStyleIndex;
        if (item.IsBackground) {
            // A background frame spans its whole range, and its caption goes into the top-left
            // cell only.
            FProvider->setCellFrame(left, top, right, bottom, style);
            if (item.Value.isValid() && !item.Value.isNull())
                FProvider->setCellValue(left, top, item.Value);
            continue;
        }
        // A picture takes the place of the value, and the style covers the item's full span of
        // cells.
        if (!item.Picture.isNull())
            FProvider->setCellPicture(left, top, item.Picture);
        else if (item.Value.isValid() && !item.Value.isNull())
            FProvider->setCellValue(left, top, item.Value);
        FProvider->setCellStyle(left, top, right, bottom, style);
    }
}

// A null list is ignored without a message, and a hidden one raises EcxTreeListError. The
// extension is replaced only when AFileExt is not empty. Separators reach the provider only when
// it supports them.
void ExportTreeListToFile(const QString& AFileName, kvui::TreeList* ATreeList, int AExportType, bool AExpand,
                          bool ASaveAll, bool AUseNativeFormat, const QStringList& ASeparators, const QString& AFileExt)
{
    if (!ATreeList)
        return;
    const QString fileName = AFileExt.isEmpty() ? AFileName : ReplaceExtension(AFileName, AFileExt);
    if (!ATreeList->isVisible())
        throw EcxTreeListError(NotVisibleControl);
    TcxTreeListExportHelper helper(ATreeList, AExportType, fileName);
    helper.Expand = AExpand;
    helper.IsNativeFormat = AUseNativeFormat;
    helper.SaveAll = ASaveAll;
    if (helper.Provider()->supportsSeparators())
        for (const QString& s : ASeparators)
            helper.Provider()->addSeparator(s);
    helper.DoExport();
}

void ExportTreeListAsHtml(const QString& AFileName, kvui::TreeList* ATreeList, bool AExpand, bool ASaveAll,
                          const QString& AFileExt)
{
    ExportTreeListToFile(AFileName, ATreeList, kvui::ExportHtml, AExpand, ASaveAll, false, {}, AFileExt);
}

void ExportTreeListAsXml(const QString& AFileName, kvui::TreeList* ATreeList, bool AExpand, bool ASaveAll,
                         const QString& AFileExt)
{
    ExportTreeListToFile(AFileName, ATreeList, kvui::ExportXml, AExpand, ASaveAll, false, {}, AFileExt);
}

// Of the format wrappers, only the Excel one passes the native-format flag through.
void ExportTreeListAsExcel(const QString& AFileName, kvui::TreeList* ATreeList, bool AExpand, bool ASaveAll,
                           bool AUseNativeFormat, const QString& AFileExt)
{
    ExportTreeListToFile(AFileName, ATreeList, kvui::ExportXls, AExpand, ASaveAll, AUseNativeFormat, {}, AFileExt);
}

void ExportTreeListAsText(const QString& AFileName, kvui::TreeList* ATreeList, bool AExpand, bool ASaveAll,
                          const QString& ASeparator, const QString& ABeginString, const QString& AEndString,
                          const QString& AFileExt)
{
    // The text export passes the separator, the begin string and the end string in that order, as
    // the separator list.
    ExportTreeListToFile(AFileName, ATreeList, kvui::ExportText, AExpand, ASaveAll, false,
                         {ASeparator, ABeginString, AEndString}, AFileExt);
}
