// The workshelflink add-on, built beside this file.
module.exports = require('./addons/workshelflink.node');
