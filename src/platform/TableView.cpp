// A scrolling list of rows supplied by a data source.
#include "platform/TableView.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Width in points of the strip at a row's right edge where a touch in editing mode grabs the row
// instead of tapping it. In a table 320 wide it starts at x = 276.
constexpr double kReorderControlWidth = 44;
}

TableViewCell::TableViewCell(std::string reuse_identifier)
    : reuse_identifier_(std::move(reuse_identifier)),
      content_(std::make_shared<View>()),
      text_label_(std::make_shared<Label>()) {}

void TableViewCell::describe(Dict& out) const {
  View::describe(out);
  out["reuse"] = reuse_identifier_;
  if (selected_) out["selected"] = true;
}

// Hands over one pooled cell and takes it out of the pool, so the same cell is never given to two
// rows. Which cell of several under one identifier comes back does not matter, since the reload
// sets its highlight, reorder control and frame anew.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
  auto it = reuse_.find(id);
  if (it == reuse_.end()) return nullptr;
  auto cell = it->second;
  reuse_.erase(it);
  return cell;
}

void TableView::reloadData() {
  // A row being dragged or touched is gone with the rows it was counted among.
  reorder_from_ = -1;
  touch_row_ = -1;
  // The old cells enter the pool before the data source is asked for rows, so it can dequeue them
  // again while it answers below.
  for (auto& cell : cells_) {
    cell->removeFromSuperview();
    reuse_.emplace(cell->reuseIdentifier(), cell);
  }
  cells_.clear();
  if (!data_source_) {
    setContentSize({frame().width, 0});
    return;
  }
  // Only section 0 is asked for, and a negative count is taken as an empty table.
  int rows = std::max(0, data_source_->tableViewNumberOfRowsInSection(this, 0));
  for (int r = 0; r < rows; ++r) {
    auto cell = data_source_->tableViewCellForRowAtIndexPath(this, {0, r});
    // A missing cell is replaced by a blank one, because cells_[r] must stand for row r everywhere
    // else.
    if (!cell) cell = std::make_shared<TableViewCell>("");
    // The first time a cell is used, its content view and label become its children.
    if (cell->contentView() && !cell->contentView()->superview()) {
      cell->insertSubviewAtIndex(cell->contentView()->shared(), 0);
      if (!cell->textLabel()->superview())
        cell->contentView()->addSubview(cell->textLabel()->shared());
    }
    // A reused cell may come from another row, so its control and highlight are set whether on or
    // off.
    cell->setShowsReorderControl(editing_ &&
                                 data_source_->tableViewCanMoveRowAtIndexPath(this, {0, r}));
    cell->setSelected(has_selection_ && selection_.row == r);
    addSubview(cell);
    cells_.push_back(cell);
  }
  // Cells nobody took back stay in the pool for the next reload.
  if (has_selection_ && selection_.row >= rows) has_selection_ = false;
  layoutRows();
}

// Places row i at i times the row height, which makes the order of cells_ the order on screen:
// with a height of 44, row 3 lies at y = 132. Anything that changes cells_ calls this afterwards.
void TableView::layoutRows() {
  double w = frame().width;
  for (size_t i = 0; i < cells_.size(); ++i) {
    Rect f{0, static_cast<double>(i) * row_height_, w, row_height_};
    cells_[i]->setFrame(f);
    cells_[i]->contentView()->setFrame({0, 0, w, row_height_});
    cells_[i]->textLabel()->setFrame({10, 0, w - 20, row_height_});
  }
  setContentSize({w, static_cast<double>(cells_.size()) * row_height_});
  // With fewer rows the old offset may lie past the new end, so it is pulled back to the last
  // valid one.
  Point m = maxOffset();
  Point o = contentOffset();
  if (o.y > m.y) setContentOffset({o.x, m.y});
}

void TableView::setEditing(bool editing, bool) {
  editing_ = editing;
  for (size_t i = 0; i < cells_.size(); ++i)
    cells_[i]->setShowsReorderControl(
        editing_ && data_source_ &&
        data_source_->tableViewCanMoveRowAtIndexPath(this, {0, static_cast<int>(i)}));
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, bool fade) {
  std::vector<int> rows;
  for (auto& p : paths)
    if (p.row >= 0 && p.row < numberOfRows()) rows.push_back(p.row);
  std::sort(rows.begin(), rows.end());
  // A row named twice must be erased once, or the second erase would take its neighbour.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  reorder_from_ = -1;
  touch_row_ = -1;
  // The selection goes with the rows; no remaining row keeps the highlight.
  if (has_selection_ && selection_.row < numberOfRows())
    cells_[static_cast<size_t>(selection_.row)]->setSelected(false);
  // Going from the last row to the first keeps the remaining indices valid: for rows 1 and 3,
  // erasing 3 leaves row 1 where it was.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    auto cell = cells_[static_cast<size_t>(*it)];
    cells_.erase(cells_.begin() + *it);
    if (fade) {
      // The row fades where it was while the others close up; it is put aside when done.
      Animation a;
      a.kind = Animation::Kind::Fade;
      a.duration = 0.3;
      a.from = {1, 0};
      a.to = {0, 0};
      // Held weakly, so that the animation's callback does not itself keep the cell alive.
      std::weak_ptr<View> weak = cell;
      a.did_stop = [weak](bool) {
        if (auto v = weak.lock()) v->removeFromSuperview();
      };
      cell->addAnimation("fade", std::move(a));
      continue;
    }
    cell->removeFromSuperview();
    reuse_.emplace(cell->reuseIdentifier(), cell);
  }
  has_selection_ = false;
  layoutRows();
}

void TableView::selectRowAtIndexPath(IndexPath path) {
  if (has_selection_ && selection_.row < numberOfRows())
    cells_[static_cast<size_t>(selection_.row)]->setSelected(false);
  // A row outside the table clears the selection, the former highlight being already off.
  if (path.row < 0 || path.row >= numberOfRows()) {
    has_selection_ = false;
    return;
  }
  selection_ = path;
  has_selection_ = true;
  cells_[static_cast<size_t>(path.row)]->setSelected(true);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool) {
  if (!has_selection_ || !(selection_ == path)) return;
  if (path.row < numberOfRows()) cells_[static_cast<size_t>(path.row)]->setSelected(false);
  has_selection_ = false;
}

std::unique_ptr<IndexPath> TableView::indexPathForCellContaining(const View* view) const {
  for (size_t i = 0; i < cells_.size(); ++i)
    if (view && view->isDescendantOfView(cells_[i].get()))
      return std::make_unique<IndexPath>(IndexPath{0, static_cast<int>(i)});
  return nullptr;
}

std::unique_ptr<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  // Without the test for negative values a point at y = -20 would truncate to row 0.
  if (row_height_ <= 0 || p.y < 0) return nullptr;
  int row = static_cast<int>(p.y / row_height_);
  if (row >= numberOfRows()) return nullptr;
  return std::make_unique<IndexPath>(IndexPath{0, row});
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath path) const {
  if (path.row < 0 || path.row >= numberOfRows()) return nullptr;
  return cells_[static_cast<size_t>(path.row)].get();
}

void TableView::touchesBegan(const Touch& touch) {
  ScrollView::touchesBegan(touch);
  Point p = touch.locationInView(this);
  Point content{p.x + contentOffset().x, p.y + contentOffset().y};
  auto path = indexPathForRowAtPoint(content);
  touch_row_ = path ? path->row : -1;
  touch_start_ = touch.screen_location;
  reorder_from_ = -1;
  // A reorder starts only in editing mode, in the strip at the right edge and on a row that shows
  // its control; any other touch remains a possible tap.
  if (path && editing_ && p.x >= frame().width - kReorderControlWidth &&
      cells_[static_cast<size_t>(path->row)]->showsReorderControl()) {
    reorder_from_ = path->row;
    // How far below the row's top the finger took hold: a touch at content y 100 on row 2 (top 88)
    // gives 12. Later moves subtract it, so the row does not jump to the finger.
    reorder_grab_ = content.y - path->row * row_height_;
    bringSubviewToFront(cells_[static_cast<size_t>(path->row)].get());
  }
}

int TableView::reorderTarget(int from, double top) {
  // The middle of the dragged row decides: with a height of 44, a top at 60 has its middle at 82
  // and gives row 1, a top at 70 has it at 92 and gives row 2.
  double y = top + row_height_ / 2;
  int to = std::clamp(static_cast<int>(std::floor(y / row_height_)), 0, numberOfRows() - 1);
  IndexPath target{0, to};
  if (table_delegate_)
    target = table_delegate_->tableViewTargetIndexPathForMove(this, {0, from}, target);
  // The delegate's answer is a row of this table.
  return std::clamp(target.row, 0, numberOfRows() - 1);
}

void TableView::touchesMoved(const Touch& touch) {
  if (reorder_from_ < 0) return;
  Point p = touch.locationInView(this);
  double y = p.y + contentOffset().y - reorder_grab_;
  double max = (numberOfRows() - 1) * row_height_;
  auto& cell = cells_[static_cast<size_t>(reorder_from_)];
  Rect f = cell->frame();
  // The dragged row stays between the first and the last row's place.
  f.y = std::clamp(y, 0.0, std::max(0.0, max));
  cell->setFrame(f);
  // The other rows make room where the dragged one would go, so no two rows lie on each other.
  int to = reorderTarget(reorder_from_, y);
  for (int i = 0; i < numberOfRows(); ++i) {
    if (i == reorder_from_) continue;
    int slot = i;
    // Dragging row 1 to 3 moves rows 2 and 3 up to slots 1 and 2; dragging 3 to 1 moves rows 1 and
    // 2 down to slots 2 and 3. Only frames change here, cells_ keeps its order until the finger
    // lifts.
    if (reorder_from_ < to && i > reorder_from_ && i <= to) slot = i - 1;
    if (to < reorder_from_ && i >= to && i < reorder_from_) slot = i + 1;
    auto& other = cells_[static_cast<size_t>(i)];
    Rect o = other->frame();
    o.y = slot * row_height_;
    if (o != other->frame()) other->setFrame(o);
  }
}

void TableView::touchesEnded(const Touch& touch) {
  if (reorder_from_ >= 0) {
    int from = reorder_from_;
    reorder_from_ = -1;
    Point p = touch.locationInView(this);
    IndexPath target{0, reorderTarget(from, p.y + contentOffset().y - reorder_grab_)};
    if (target.row != from && data_source_) {
      auto cell = cells_[static_cast<size_t>(from)];
      cells_.erase(cells_.begin() + from);
      // The target counts rows after the removal: moving row 1 to 3 in A B C D gives A C D B.
      cells_.insert(cells_.begin() + target.row, cell);
      layoutRows();
      // The data source hears of the move last, when cells and frames already have the new order.
      data_source_->tableViewMoveRowAtIndexPath(this, {0, from}, target);
    } else {
      // Nothing moved, so the dragged row and those that made room go back to their places.
      layoutRows();
    }
    return;
  }
  Point p = touch.locationInView(this);
  Point content{p.x + contentOffset().x, p.y + contentOffset().y};
  auto path = indexPathForRowAtPoint(content);
  // A tap counts only if it ends on the row where it began.
  if (path && path->row == touch_row_) {
    selectRowAtIndexPath(*path);
    if (table_delegate_) table_delegate_->tableViewDidSelectRowAtIndexPath(this, *path);
  }
  touch_row_ = -1;
}

void TableView::touchesCancelled(const Touch&) {
  // The order in cells_ was not touched by the drag, so laying out again undoes it.
  if (reorder_from_ >= 0) layoutRows();
  reorder_from_ = -1;
  touch_row_ = -1;
}

void TableView::describe(Dict& out) const {
  ScrollView::describe(out);
  out["rows"] = numberOfRows();
  out["editing"] = editing_;
  if (has_selection_) out["selected_row"] = selection_.row;
}

}  // namespace platform
