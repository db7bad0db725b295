// A scrolling list of rows supplied by a data source, with reuse identifiers, an editing mode
// with reorder controls, row deletion with a fade, selection and reload.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/Label.h"
#include "platform/ScrollView.h"

namespace platform {

class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  bool operator==(const IndexPath&) const = default;
};

class TableViewCell : public View {
 public:
  explicit TableViewCell(std::string reuse_identifier);
  const char* className() const override { return "TableViewCell"; }
  const std::string& reuseIdentifier() const { return reuse_identifier_; }
  // The row's own views go here (or straight into the cell).
  View* contentView() const { return content_.get(); }
  Label* textLabel() const { return text_label_.get(); }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
  }
  bool showsReorderControl() const { return reorder_; }
  void setShowsReorderControl(bool show) {
    reorder_ = show;
    setNeedsDisplay();
  }
  int selectionStyle() const { return selection_style_; }  // 0 none, otherwise a highlight
  void setSelectionStyle(int style) { selection_style_ = style; }
  void describe(Dict& out) const override;

 private:
  std::string reuse_identifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> text_label_;
  bool selected_ = false;
  bool reorder_ = false;
  int selection_style_ = 1;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView*) { return 1; }
  virtual int tableViewNumberOfRowsInSection(TableView* table, int section) = 0;
  virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView* table,
                                                                        IndexPath path) = 0;
  virtual bool tableViewCanMoveRowAtIndexPath(TableView*, IndexPath) { return false; }
  virtual void tableViewMoveRowAtIndexPath(TableView*, IndexPath /*from*/, IndexPath /*to*/) {}
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual void tableViewDidSelectRowAtIndexPath(TableView*, IndexPath) {}
  virtual IndexPath tableViewTargetIndexPathForMove(TableView*, IndexPath, IndexPath proposed) {
    return proposed;
  }
};

class TableView : public ScrollView {
 public:
  using ScrollView::ScrollView;
  const char* className() const override { return "TableView"; }

  void setDataSource(TableViewDataSource* s) { data_source_ = s; }
  void setTableDelegate(TableViewDelegate* d) { table_delegate_ = d; }
  double rowHeight() const { return row_height_; }
  void setRowHeight(double h) {
    row_height_ = h;
    reloadData();
  }

  // A thin line under every row, from 15 points in to the right edge; tables whose rows draw
  // their own borders turn it off.
  enum class Separator { None, SingleLine };
  Separator separatorStyle() const { return separator_; }
  void setSeparatorStyle(Separator style) {
    separator_ = style;
    setNeedsDisplay();
  }
  const Color& separatorColor() const { return separator_color_; }
  void setSeparatorColor(const Color& c) {
    separator_color_ = c;
    setNeedsDisplay();
  }
  static constexpr double Separator_Inset = 15;

  // A cell put aside by a reload under this identifier, or nullptr.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& id);
  void reloadData();
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated);
  // Removes the rows (the data source has already forgotten them); they fade out.
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, bool fade);
  void selectRowAtIndexPath(IndexPath path);
  void deselectRowAtIndexPath(IndexPath path, bool animated);
  const IndexPath* indexPathForSelectedRow() const {
    return has_selection_ ? &selection_ : nullptr;
  }
  // The row of the cell that contains `view`, or nullptr.
  std::unique_ptr<IndexPath> indexPathForCellContaining(const View* view) const;
  std::unique_ptr<IndexPath> indexPathForRowAtPoint(Point content_point) const;
  TableViewCell* cellForRowAtIndexPath(IndexPath path) const;
  int numberOfRows() const { return static_cast<int>(cells_.size()); }

  // A tap on a row selects it; in editing mode the right edge of a row is its reorder control.
  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override;
  bool isReordering() const { return reorder_from_ >= 0; }
  void describe(Dict& out) const override;

 private:
  void layoutRows();
  // The row a row dragged from `from` goes to with its top at `top` (content coordinates), as
  // the delegate allows.
  int reorderTarget(int from, double top);

  TableViewDataSource* data_source_ = nullptr;
  TableViewDelegate* table_delegate_ = nullptr;
  double row_height_ = 44;
  Separator separator_ = Separator::SingleLine;
  Color separator_color_{0.78, 0.78, 0.8, 1};
  bool editing_ = false;
  std::vector<std::shared_ptr<TableViewCell>> cells_;
  std::multimap<std::string, std::shared_ptr<TableViewCell>> reuse_;
  IndexPath selection_;
  bool has_selection_ = false;
  int touch_row_ = -1;
  int reorder_from_ = -1;
  double reorder_grab_ = 0;
  Point touch_start_;
};

}  // namespace platform
